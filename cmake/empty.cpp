// Keeps a package library buildable before its first source file exists.
