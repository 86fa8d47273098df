-- Config script, probni primer
/**15.03.2011 - Nova polja u tabeli Èaèak*/
/*Verz:3.0.0.1
/*Msg: Posle update-a pokrenite obraèun, pa štampu;
//begin
create table ARTIKLI (ID integer, NAZIV varchar(40));
/*Include: a, b;
alter table ARTIKLI add CENA numeric(15,2);
//end
/*Trig: ARTIKLI_BI, ARTIKLI_AU;
/*Proc: OBRACUN;
/*ExProc: RACUNAJ(1, 2), OBRACUN_SVE('a,b');
/*ExProg: tools/konverzija.sh
/**end

/**16.03.2011 Ispravke*/
/*verz: 3.0.0.2 
//BEGIN
update ARTIKLI set CENA = 0 where CENA is null;
//END
/*trig: ARTIKLI_BI
/**END
