RefComment=C and assembler
