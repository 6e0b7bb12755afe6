# Run after an image is linked: cmake -DIMAGE=NAME.bin -DELF=NAME.elf -DAREA=BYTES -P check_image_size.cmake
# The first-stage loader reads an image from the start of the boot flash, whose last 256 KiB hold the crash dump: an
# image that reaches into them would be overwritten by the next fatal stop. Such an image fails the build, and is
# removed, so that the next build links it again rather than taking it for one that passed.
file(SIZE ${IMAGE} size)
if(size GREATER AREA)
    file(REMOVE ${IMAGE} ${ELF})
    math(EXPR over "${size} - ${AREA}")
    cmake_path(GET IMAGE FILENAME name)
    message(FATAL_ERROR "${name} takes ${size} bytes, ${over} more than the ${AREA} bytes of the boot area, "
                        "which ends where the crash area begins")
endif()
