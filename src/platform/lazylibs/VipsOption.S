// The imaging module's own copy of vips::VOption's virtual table and type information, laid out
// as the C++ ABI lays out a class whose one virtual function is its destructor. The C++
// binding's headers construct options inline, so the module's code refers to these objects;
// they are data, which a library bound on first call cannot provide. The destructors are entries
// of the Vips group, and the type's name is the binding's own, so type checks find them equal.
    .section .data.rel.ro,"aw"
    .balign 8
    .globl _ZTVN4vips7VOptionE
    .hidden _ZTVN4vips7VOptionE
    .type _ZTVN4vips7VOptionE, @object
    .size _ZTVN4vips7VOptionE, 32
_ZTVN4vips7VOptionE:
    .quad 0
    .quad _ZTIN4vips7VOptionE
    .quad _ZN4vips7VOptionD1Ev
    .quad _ZN4vips7VOptionD0Ev

    .balign 8
    .globl _ZTIN4vips7VOptionE
    .hidden _ZTIN4vips7VOptionE
    .type _ZTIN4vips7VOptionE, @object
    .size _ZTIN4vips7VOptionE, 16
_ZTIN4vips7VOptionE:
    .quad _ZTVN10__cxxabiv117__class_type_infoE+16
    .quad _ZTSN4vips7VOptionE

    .section .rodata
    .globl _ZTSN4vips7VOptionE
    .hidden _ZTSN4vips7VOptionE
    .type _ZTSN4vips7VOptionE, @object
    .size _ZTSN4vips7VOptionE, 16
_ZTSN4vips7VOptionE:
    .asciz "N4vips7VOptionE"

    .section .note.GNU-stack,"",@progbits
