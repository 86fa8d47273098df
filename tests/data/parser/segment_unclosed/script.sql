/**01.07.2010 - Nezavrsen*/
/*Verz:1.0.0.1
//begin
create table T2 (A integer);
/*Trig: T2_BI;
/**end
/**02.07.2010 - Sledeca*/
/*Verz:1.0.0.2
alter table T2 add B integer;
//end
/**03.07.2010 - Treca*/
/**end
/**04.07.2010 - Na kraju*/
/*Verz:1.0.0.3
//begin
select 1 from rdb$database;
