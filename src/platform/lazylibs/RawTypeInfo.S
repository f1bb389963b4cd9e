// The imaging module's own copy of LibRaw's type information. Clang's check of an object's
// dynamic type (-fsanitize=vptr) refers to the static type's type information at every call on
// a LibRaw object; that is data, which a library bound on first call cannot provide. The
// sanitizer compares types by name, and the name is LibRaw's own, so its objects pass. Nothing
// else refers to it: the linker takes this file only into a build with that check.
    .section .data.rel.ro,"aw"
    .balign 8
    .globl _ZTI6LibRaw
    .hidden _ZTI6LibRaw
    .type _ZTI6LibRaw, @object
    .size _ZTI6LibRaw, 16
_ZTI6LibRaw:
    .quad _ZTVN10__cxxabiv117__class_type_infoE+16
    .quad _ZTS6LibRaw

    .section .rodata
    .globl _ZTS6LibRaw
    .hidden _ZTS6LibRaw
    .type _ZTS6LibRaw, @object
    .size _ZTS6LibRaw, 8
_ZTS6LibRaw:
    .asciz "6LibRaw"

    .section .note.GNU-stack,"",@progbits
