// libkestrel.so is made of the renderer's libraries, linked in whole.
