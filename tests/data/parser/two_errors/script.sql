/**01.10.2010 - Dve greske*/
/*Verz:1.0.0
//begin
/**02.10.2010 - Unutra*/
/*Trig: NEMA;
/**end
//end
/*Verz:x
/**01.09.2010 - Ranije*/
/*Verz:1.0.0.1
/**end
