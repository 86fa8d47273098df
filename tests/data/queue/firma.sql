/**01.02.2010 - Nova polja u artiklima*/
/*Verz:2.0.0.1
//begin
alter table ARTIKLI add CENA numeric(15,2);
//end
/*Trig: ARTIKLI_BI;
/**end

/**01.02.2010 - Obraèun PDV-a, Šabac*/
/*Verz:2.0.0.2
//begin
create table PDV (STOPA numeric(5,2));
update PDV set STOPA = 20;
//end
/*Proc: OBRACUN;
/*Trig: PDV_BI;
/*ExProc: OBRACUN(1);
/**end

/**15.03.2010 - Prenos stanja*/
/*Verz:2.0.0.3
/*Msg: Proveriti poèetno stanje;
//begin
update ARTIKLI set CENA = 0 where CENA is null;
//end
/*ExProg: tools/prenos.sh;
/**end
