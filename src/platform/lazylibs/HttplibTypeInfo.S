// The program's own copy of cpp-httplib's type information for its server class. Clang's check of
// an object's dynamic type (-fsanitize=vptr) refers to the static type's type information at every
// call on a server (print/sheets/ThumbnailServer.cpp); that is data, which a library bound on first
// call cannot provide, so the sanitizer build does not link without it. The sanitizer compares
// types by name, and the name is cpp-httplib's own (the class has no base), so its servers pass.
// Nothing else refers to it: the linker takes this file only into a build with that check.
    .section .data.rel.ro,"aw"
    .balign 8
    .globl _ZTIN7httplib6ServerE
    .hidden _ZTIN7httplib6ServerE
    .type _ZTIN7httplib6ServerE, @object
    .size _ZTIN7httplib6ServerE, 16
_ZTIN7httplib6ServerE:
    .quad _ZTVN10__cxxabiv117__class_type_infoE+16
    .quad _ZTSN7httplib6ServerE

    .section .rodata
    .globl _ZTSN7httplib6ServerE
    .hidden _ZTSN7httplib6ServerE
    .type _ZTSN7httplib6ServerE, @object
    .size _ZTSN7httplib6ServerE, 18
_ZTSN7httplib6ServerE:
    .asciz "N7httplib6ServerE"

    .section .note.GNU-stack,"",@progbits
