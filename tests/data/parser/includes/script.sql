/**01.08.2010 - Include*/
/*Include: a;
/*Verz:1.0.0.1
//begin
/*Include: a, nema, b, mapa;
/*INCLUDE: a,,b
//end
/**end
