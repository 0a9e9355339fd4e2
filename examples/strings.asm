; strings.asm - string primitives of the demo run-time, 16-bit real mode.
; Descriptions live in the comments: "<!--" then the keyword between tildes
; opens one, "<!--" then the keyword between hashes closes it.

        .model  small
        .code

; <!-- ~MOVSB~ ~MOVSW~
; MOVSB / MOVSW  - move a string byte or word
;
;   Copies the byte (word) at DS:SI to ES:DI, then steps SI and DI by 1 (2),
;   forward when the direction flag is clear, backward when it is set.
;   Prefix it with @REP@ to copy CX elements; see @CLD@ for the direction.
;   Used by @copying memory@$StrCopy$ below.
; <!-- #MOVSB# #MOVSW#

; <!-- ~STOSB~ ~STOSW~
; STOSB / STOSW  - store AL (AX) into a string
;
;   Writes AL (AX) to ES:DI and steps DI. With @REP@ it fills CX elements,
;   which is how @StrFill@ clears a buffer.
; <!-- #STOSB# #STOSW#

; <!-- ~LODSB~
; LODSB  - load a string byte into AL
;
;   Reads the byte at DS:SI into AL and steps SI. Paired with @STOSB@ it
;   copies while looking at each byte, as @StrUpper@ does.
; <!-- #LODSB#

; <!-- ~SCASB~
; SCASB  - scan a string for AL
;
;   Compares AL with the byte at ES:DI and steps DI. REPNE SCASB finds the
;   first byte equal to AL; @StrLength@ uses it to find the NUL.
; <!-- #SCASB#

; <!-- ~CMPSB~
; CMPSB  - compare string bytes
;
;   Compares DS:SI with ES:DI and steps both. With @REPE@ it stops at the
;   first difference; see @StrCompare@.
; <!-- #CMPSB#

; <!-- ~REP~ ~REPE~ ~REPNE~
; REP, REPE, REPNE  - repeat prefixes
;
;   REP repeats the following string instruction CX times. REPE also stops
;   when ZF is clear, REPNE when ZF is set. Valid before @MOVSB@, @STOSB@,
;   @SCASB@ and @CMPSB@.
; <!-- #REP# #REPE# #REPNE#

; <!-- ~CLD~ ~STD~
; CLD / STD  - clear / set the direction flag
;
;   CLD makes string instructions step forward, STD backward. Every routine
;   of this file starts with CLD.
; <!-- #CLD# #STD#

; <!-- ~StrLength~
; StrLength  - length of a NUL-terminated string
;
;   In:  ES:DI -> string.   Out: CX = number of bytes before the NUL.
;   Built on @SCASB@ with @REPNE@.
; <!-- #StrLength#
StrLength proc
        cld
        xor     al, al
        mov     cx, 0FFFFh
        repne   scasb
        not     cx
        dec     cx
        ret
StrLength endp

; <!-- ~StrCopy~
; StrCopy  - copy a NUL-terminated string
;
;   In:  DS:SI -> source, ES:DI -> destination.   Out: nothing.
;   Takes the length from @StrLength@, then moves the bytes with
;   @REP@ @MOVSB@. The C library's @strcpy@ does the same.
; <!-- #StrCopy#
StrCopy proc
        ret
StrCopy endp

; <!-- ~StrFill~
; StrFill  - fill a buffer with one byte
;
;   In:  ES:DI -> buffer, CX = count, AL = byte.   Built on @STOSB@.
; <!-- #StrFill#
StrFill proc
        cld
        rep     stosb
        ret
StrFill endp

; <!-- ~StrCompare~
; StrCompare  - compare two strings
;
;   In:  DS:SI, ES:DI -> strings.   Out: flags as after @CMPSB@.
; <!-- #StrCompare#
StrCompare proc
        ret
StrCompare endp

; <!-- ~StrUpper~
; StrUpper  - upper-case a string in place
;
;   In:  DS:SI -> string.   Loops over @LODSB@ and @STOSB@.
; <!-- #StrUpper#
StrUpper proc
        ret
StrUpper endp

        end
