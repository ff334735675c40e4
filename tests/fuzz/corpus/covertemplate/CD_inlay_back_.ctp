# CD inlay (the back of a jewel case), 151 x 118 mm, with a 6.5 mm spine on either side.
box:0,0,151,118,1,000000,FFFFFF,0;
line:6.5,0,6.5,118,1,A0A0A0,2;
line:144.5,0,144.5,118,1,A0A0A0,2;
# The spines: read from bottom to top on the left, from top to bottom on the right.
text:1.5,112,000000,90,Arial,9,true,false,$(%id%,0000)  %title%;
text:149.5,6,000000,270,Arial,9,true,false,$(%id%,0000)  %title%;
textrect:12,5,139,15,000000,DT_CENTER DT_SINGLELINE DT_VCENTER,Arial,14,true,false,%title%;
line:12,17,139,17,1,808080,0;
# An audio CD lists its tracks; any other disk shows its description.
jumpifblank:{%a_NAME01%|other}
textrect:12,20,139,107,000000,DT_LEFT DT_EXPANDTABS,Arial,9,false,false,%a_TRACK_STACK%;
jumpifblank:{tracks listed|end}
:other;
textrect:12,20,139,107,000000,DT_WORDBREAK,Arial,9,false,false,%description%;
:end;
textrect:12,109,139,115,606060,DT_RIGHT DT_SINGLELINE,Arial,7,false,false,%category%   %files% files   %size%;
