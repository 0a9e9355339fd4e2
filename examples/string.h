/* string.h - memory and string routines of the demo C library. */

/* <!-- ~strlen~
   size_t strlen(const char *s);

   Number of characters before the terminating NUL. The assembler
   version is @StrLength@.
   <!-- #strlen# */
size_t strlen(const char *s);

/* <!-- ~strcpy~ ~strncpy~
   char *strcpy(char *dest, const char *src);
   char *strncpy(char *dest, const char *src, size_t n);

   Copies src, its NUL included, to dest and returns dest. strncpy copies
   at most n characters and pads with NULs. Overlapping areas need
   @memmove@; see also @the fast copy@$memcpy$.
   <!-- #strcpy# #strncpy# */
char *strcpy(char *dest, const char *src);

/* <!-- ~strcmp~
   int strcmp(const char *a, const char *b);

   Negative, zero or positive as a sorts before, equal to or after b,
   byte by byte as unsigned characters.
   <!-- #strcmp# */
int strcmp(const char *a, const char *b);

/* <!-- ~memcpy~
   void *memcpy(void *dest, const void *src, size_t n);

   Copies n bytes; the areas must not overlap (use @memmove@ then).
   On 8086 it is one @REP@ @MOVSB@.
   <!-- #memcpy# */
void *memcpy(void *dest, const void *src, size_t n);

/* <!-- ~memmove~
   void *memmove(void *dest, const void *src, size_t n);

   Like @memcpy@, but overlapping areas are copied correctly (backward,
   with @STD@, when dest lies above src).
   <!-- #memmove# */
void *memmove(void *dest, const void *src, size_t n);

/* <!-- ~memset~
   void *memset(void *dest, int c, size_t n);

   Fills n bytes with c; the assembler version is @StrFill@.
   <!-- #memset# */
void *memset(void *dest, int c, size_t n);

/* <!-- ~malloc~ ~free~
   void *malloc(size_t size);
   void free(void *block);

   malloc returns a block of at least size bytes or NULL; free gives a
   block back. Clear a new block with @memset@.
   <!-- #malloc# #free# */
void *malloc(size_t size);
