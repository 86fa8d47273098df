-- uvodni komentar
/**01.03.2012 - Stara*/
/*Verz:1.2.3
/*Msg:stara
/**end
/**xx.05.2012 - Neispravan datum*/
/*Msg:neispravna
/**end
/**10.05.2012 - Pocetna*/
/*Verz:5.0.0.1
/*Msg:pocetna
/**end
/**20.06.2012 - Sledeca*/
/*Verz:5.0.0
/*Msg:sledeca
/**end
