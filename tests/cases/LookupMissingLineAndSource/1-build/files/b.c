/* <!-- ~delta~
   delta text
   <!-- #delta# */
int delta;
