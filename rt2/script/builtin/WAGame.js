// The mini-game environment of run modes 1 and 2 is not part of this build yet.
