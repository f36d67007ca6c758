/* The PNG reader and writer the game uses, compiled in for the browser (Debian's libstb is built
   for the machine, not for WebAssembly). */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <stb_image_write.h>
