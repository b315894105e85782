SELECT CASE WHEN 1 = 1 THEN 'a' || CASE WHEN 2 > 1 THEN 'b' END ELSE 'c' END || 'd', ((1 + 2) / 4) || '%', DECODE(NULL, '', 'null') FROM DUAL;
