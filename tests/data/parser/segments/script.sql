/**01.06.2010 - Segmenti*/
/*Verz:1.0.0.1
//begin
create table T1 (A integer);
//begin
  //end
/*Msg: poruka u segmentu;
/*Verz: 1.0.0.2
//ending
//end
/**end
