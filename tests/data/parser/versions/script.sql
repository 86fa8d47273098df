/**01.03.2010 - V1*/
/*Verz:1.0.9.12
/**end
/**01.03.2010 - V2*/
/*Verz:1.0.10.0
/**end
/**01.03.2010 - V3*/
/*Verz:1.0.10.0
//begin
select 1 from rdb$database;
//end
/**end
/**01.03.2010 - Tri dela*/
/*Verz:1.0.11
/**end
/**01.03.2010 - Pet delova*/
/*Verz:1.0.11.0.1
/**end
/**01.03.2010 - Prazan deo*/
/*Verz:1.0..11
/**end
/**01.03.2010 - Komentar*/
/*Verz:1.0.11.0 -- ispravka
/**end
/**01.03.2010 - Vodece nule*/
/*Verz:01.00.010.00
/**end
/**01.03.2010 - Bez broja*/
/*Msg:bez broja
//begin
//end
/**end
/**01.03.2010 - Slova*/
/*Verz:1.a.0.0
/*Verz:1.0.11.0
/*Msg:posle
/**end
/**01.03.2010 - Sledeca*/
/*Verz:1.0.10.5
/**end
