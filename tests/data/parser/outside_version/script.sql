/**05.05.2010 - Prva*/
/*Verz:1.0.0.1
/**end
slobodan tekst van verzije
/*Msg:van verzije
/*ExProc: VAN_VERZIJE;
/*Verz:1.0.0.2
/**06.05.2010 - Druga*/
/*Verz:1.0.0.3
/*Msg:druga
/**end
