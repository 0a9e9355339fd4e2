/* <!-- ~delta~
   delta text
   <!-- #delta# */
int delta;
/* <!-- ~epsilon~
   epsilon text
   <!-- #epsilon# */
