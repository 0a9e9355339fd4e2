/* stdio.c - formatted output of the demo C library. */

#include <stdarg.h>

/* <!-- ~printf~ ~fprintf~ ~sprintf~
   int printf(const char *format, ...);
   int fprintf(FILE *stream, const char *format, ...);
   int sprintf(char *buffer, const char *format, ...);

   Formats the arguments under control of format and writes the text to
   standard output, to stream, or into buffer (which gets a NUL). Returns
   the number of characters written. All three call @vprintf@-style
   workers; for plain text @puts@ is cheaper.
   <!-- #printf# #fprintf# #sprintf# */

/* <!-- ~vprintf~
   int vprintf(const char *format, va_list args);

   @printf@ with an argument list already collected by va_start.
   <!-- #vprintf# */

/* <!-- ~puts~ ~fputs~
   int puts(const char *text);
   int fputs(const char *text, FILE *stream);

   Writes text; puts adds a line end, fputs does not. See also @putchar@.
   <!-- #puts# #fputs# */

/* <!-- ~putchar~
   int putchar(int c);

   Writes one character to standard output; @puts@ is built on it.
   <!-- #putchar# */

/* <!-- ~gets~ ~fgets~
   char *fgets(char *buffer, int size, FILE *stream);

   Reads a line of at most size - 1 characters, keeping the line end.
   gets has no size and must never be used; prefer fgets.
   <!-- #gets# #fgets# */

int putchar(int c)
{
    return c;
}
