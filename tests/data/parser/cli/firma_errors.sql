/**02.01.2010 - Firma*/
/*Verz:2.0.0
/*Trig: NEMA;
/**end
