// libkestrel.so is made of the renderer's libraries, linked in whole; its C
// interface for embedders is kestrel/embedding.h.
