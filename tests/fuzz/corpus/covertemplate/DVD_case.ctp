# DVD case wrap for a film, 273 x 183 mm: back (left), 14 mm spine, front (right).
# The film's details come from its movie description.
box:0,0,273,183,1,000000,FFFFFF,0;
box:130,0,144,183,1,000000,303030,6;
text:134.5,178,FFFFFF,90,Arial,14,true,false,%title%;
# The front.
picture:150,10,117,118,true,%picture%;
textrect:150,134,267,160,000000,DT_CENTER DT_WORDBREAK,Arial,20,true,false,%title%;
textrect:150,163,267,171,404040,DT_CENTER DT_SINGLELINE,Arial,11,false,true,%p_director%  %p_year%;
# The back.
textrect:10,10,120,20,000000,DT_LEFT DT_SINGLELINE,Arial,14,true,false,%title%;
textrect:10,25,120,130,000000,DT_WORDBREAK,Arial,10,false,false,%p_description%;
textrect:10,134,120,155,202020,DT_WORDBREAK,Arial,9,false,true,%p_actor%;
line:10,160,120,160,1,808080,0;
textrect:10,163,120,171,606060,DT_LEFT DT_SINGLELINE,Arial,8,false,false,Disc $(%id%,0000)   %category%   %p_length%   %p_language%;
