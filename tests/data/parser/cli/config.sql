/**01.01.2010 - Konfiguracija*/
/*Verz:1.0.0.1
/*Msg: Config poruka, "navodnici";
//begin
create table K (A integer);
update K set A = 1;
//end
/*Trig: K_BI;
/**end
