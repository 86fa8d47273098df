/**01.04.2010 - Otvorena*/
/*Verz:1.1.0.0
/**02.04.2010 - Druga*/
/*Msg:posle drugog zaglavlja
/**end
/**03.04.2010 - Treca*/
/*Verz:1.1.0.1
/*Msg:treca
/**end
