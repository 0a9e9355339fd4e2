BeginMark=(*
KeyWordON=@
KeyWordOFF=$
RefComment=Unit library
