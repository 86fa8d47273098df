/**01.02.2010 - Naslov*/
/*Verz:1.0.0.1
/*Msg:a
/**end
/**02.02.2010 - Naslov
/*Verz:1.0.0.2
/*Msg:b
/**end
/**03.02.2010 Uvoz podataka - stari nalozi*/
/*Verz:1.0.0.3
/*Msg:c
/**end
/**04.02.2010    - Cetiri*/
/*Verz:1.0.0.4
/*Msg:d
/**end
/**05.02.2010     - Pet*/
/*Verz:1.0.0.5
/*Msg:e
/**end
/**BezDatumaIBlanka*/
/*Verz:1.0.0.6
/*Msg:f
/**end
/**06.02.2010-Spojeno*/
/*Verz:1.0.0.7
/*Msg:g
/**end
/**07.02.2010 - Kratko-ime - sa crticama*/
/*Verz:1.0.0.8
/*Msg:h
/**end
/**
/*Msg:i
/**end
