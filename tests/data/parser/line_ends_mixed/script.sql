/**01.11.2010 - Mix*/
/*Verz:1.0.0.1
//beginx
//end
/**end
/*Verz:y
