; <!-- ~ALPHA~
