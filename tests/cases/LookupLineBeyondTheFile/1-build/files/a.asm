; a.asm
; <!-- ~alpha~ ~beta~
; alpha and beta text
; see @Gamma@
; <!-- #alpha# #beta#
; <!-- ~Gamma~
; gamma text
; <!-- #Gamma#
