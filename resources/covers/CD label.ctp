# A square label or sleeve for a CD, 118 x 118 mm, cutting lines dotted.
box:0,0,118,118,1,A0A0A0,FFFFFF,2;
box:51,51,67,67,1,A0A0A0,FFFFFF,2;
textrect:10,14,108,40,000000,DT_CENTER DT_WORDBREAK,Arial,16,true,false,%title%;
textrect:10,84,108,92,000000,DT_CENTER DT_SINGLELINE,Arial,10,false,false,%category%;
textrect:10,94,108,101,404040,DT_CENTER DT_SINGLELINE,Arial,8,false,false,Disc $(%id%,0000)   serial %serialnumber%;
