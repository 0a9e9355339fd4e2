; asm.spc - marking rules of the assembler library (vxbuild -@asm.spc -a ASM.QZ).
; Keys: BeginMark, KeyWordON, KeyWordOFF, RefComment. A line starting with ";" is a comment.
BeginMark=<!--
KeyWordON=~
KeyWordOFF=#
RefComment=8086 string instructions and DOS macros
