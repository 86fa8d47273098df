/*Msg:bez verzije
//begin
select 1 from rdb$database;
//end
/**01.01.2010 - Stara*/
/*Msg:stara
/**end
