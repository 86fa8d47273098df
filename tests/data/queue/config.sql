/**10.03.2010 - Konfiguracija korisnika*/
/*Verz:1.0.0.1
/*Msg: Posle update-a pokrenuti program ponovo;
//begin
create table KORISNICI (ID integer);
/* stari komentar */
alter table KORISNICI add IME varchar(40);
//end
/*Trig: KORISNICI_BI;
/**end
