/* Writes the X display's root window as a PNG file, for test artefacts of the page in the real
 * embedded browser.  usage: x_screenshot OUTPUT.png */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

/* Scales one colour channel to 0..255: the mask's lowest set bit gives the shift, and the mask
   shifted down is the channel's largest value. With mask 0xF800 the shift is 11 and max is 31, so
   a field of 16 gives 16 * 255 / 31 = 131. */
static int channel(unsigned long pixel, unsigned long mask)
{
    /* Without a set bit the loop below would find no end and max would be a zero divisor. */
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return (int) (((pixel & mask) >> shift) * 255 / max);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: x_screenshot OUTPUT.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "x_screenshot: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == NULL)
    {
        fprintf(stderr, "x_screenshot: the root window could not be read\n");
        XCloseDisplay(display);
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    unsigned char* row = malloc((size_t) image->width * 3);
    /* The order matters: a non-null info implies a non-null png, which png_jmpbuf needs. With no
       error handlers given, libpng jumps back here when a later call fails, and the program exits
       with 1. */
    if (out == NULL || info == NULL || row == NULL || setjmp(png_jmpbuf(png)))
    {
        fprintf(stderr, "x_screenshot: %s could not be written\n", argv[1]);
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, (png_uint_32) image->width, (png_uint_32) image->height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image->height; ++y)
    {
        for (int x = 0; x < image->width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            /* Red, green, blue at one byte each, as the header's 8-bit RGB declares. */
            row[3 * x] = (unsigned char) channel(pixel, image->red_mask);
            row[3 * x + 1] = (unsigned char) channel(pixel, image->green_mask);
            row[3 * x + 2] = (unsigned char) channel(pixel, image->blue_mask);
        }
        /* Rows go top to bottom; libpng is done with the buffer on return, so one row serves the
           whole image. */
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    /* Closed only after png_write_end, which still writes the final chunk to it. */
    fclose(out);
    free(row);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
