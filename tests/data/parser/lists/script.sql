/**01.09.2010 - Liste*/
/*Verz:1.0.0.1
/*Trig: A, B;
/*Trig: ;
/*Trig:   F ,,  ;
/*Proc: P1, P2
/*ExProc: RACUNAJ(1, 2);
/*ExProc: RACUNAJ('1, 2'), "X,Y";
/*ExProg: prog/alat.sh, prog/nema.sh;
/*Msg: ;
/*Msg: jedan, dva, tri;
/**end
