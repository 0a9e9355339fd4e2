; <!-- ~A~ ~alpha~
