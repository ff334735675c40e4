# CD front cover (the booklet of a jewel case), 120 x 120 mm.
box:0,0,120,120,1,000000,FFFFFF,0;
# The disk's picture in the upper part, when it has one.
picture:6,6,108,70,true,%picture%;
# An audio CD (one with a first track) shows its album and artist; any other
# disk its title and category. A track placeholder of a track the disk does
# not have stays as written, which is what the jump tests.
jumpifblank:{%a_NAME01%|other}
textrect:6,79,114,95,000000,DT_CENTER DT_SINGLELINE DT_VCENTER,Arial,18,true,false,%a_ALBUM%;
textrect:6,96,114,104,404040,DT_CENTER DT_SINGLELINE,Arial,12,false,true,%a_ARTIST%;
jumpifblank:{audio CD done|footer}
:other;
textrect:6,79,114,95,000000,DT_CENTER DT_SINGLELINE DT_VCENTER,Arial,18,true,false,%title%;
textrect:6,96,114,104,404040,DT_CENTER DT_SINGLELINE,Arial,12,false,true,%category%;
:footer;
line:12,107,108,107,1,808080,0;
textrect:6,109,114,115,606060,DT_CENTER DT_SINGLELINE,Arial,8,false,false,Disc $(%id%,0000)   %disktype%   %size%;
