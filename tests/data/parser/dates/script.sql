/**31.12.2004 - Pre granice*/
/*Verz:1.9.0.0
/**end
/**10.01.2010 - Prva*/
/*Verz:2.0.0.1
/**end
/**10.01.2010 - Isti datum*/
/*Verz:2.0.0.2
/*Msg:isti
/**end
/**09.01.2010 - Raniji*/
/*Verz:2.0.0.3
/*Msg:raniji
/**end
/**31.02.2010 - Nemoguc*/
/*Verz:2.0.0.4
/*Msg:nemoguc
/**end
/**1.2.11 - Dvocifrena godina*/
/*Verz:2.0.0.5
/*Msg:godina 11
/**end
/**11..1..2010.x - Tacke*/
/*Verz:2.0.0.6
/*Msg:tacke
/**end
