jumpifblank:{%a_NAME05%|end}
text:1,2,FF0000,90,Arial,12,1,0,$(%id%,0000) $(%a_TIME01%,hh:nn) %p_title%;
:end;
if_field_exist:{%title%|line:0,0,10,10,3,00FF00,6;|box:1,1,2,2,1,000000,FFFFFF,5;}
if_file_exist:{../x.jpg|picture:0,0,5,5,1,%picture%;|textrect:0,0,9,9,0000FF,DT_CENTER|DT_TABSTOP,Arial,8,0,0,a	b;}
