/**02.01.2010 - Firma Šabac*/
/*Verz:2.0.0.1
//begin
create table F (B integer);
//end
/*Proc: OBRACUN;
/*ExProc: OBRACUN(1);
/*ExProg: tools/run.sh;
/**end
