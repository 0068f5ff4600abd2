/*
 * Emits, in one top-level assembly block, small functions that each raise a fault at a chosen
 * instruction, or jump to a target that does. Arguments arrive in registers by the System V x86-64
 * convention, so the bodies name their operands directly and the compiler can neither drop nor
 * reorder the faulting instruction. The .cfi directives let an exception unwind through a body;
 * they are absent or deliberately misleading where the unwinder is meant to fail.
 */
#include "fault_instructions.h"

#define PVW_FUNCTION(name) \
    ".globl " #name        \
    "\n"                   \
    ".type " #name ", @function\n" #name ":\n"
// Names the address of whatever instruction follows, so nothing may be inserted between the two;
// after pushq it differs from the function's own address.
#define PVW_LABEL(name) ".globl " #name "\n" #name ":\n"

// cltd, cqto and cwtd sign-extend the dividend into the DX half, so INT_MIN / -1 overflows and
// traps just as a zero divisor does. cqto overwrites %rdx, hence the index moves to %rcx first;
// the displacement of 8 makes index 1 read base[2]. divb divides %ax by %dh, so the divisor is
// shifted up 8 bits: 0x1000 / 1 is 4096, too large for %al. The closing .text returns the
// assembler to the code section after the data.
asm(".text\n"
    PVW_FUNCTION(pvw_test_store)
    ".cfi_startproc\n"
    PVW_LABEL(pvw_test_store_instruction)
    "  movl $1, (%rdi)\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_store, .-pvw_test_store\n"

    PVW_FUNCTION(pvw_test_load)
    ".cfi_startproc\n"
    PVW_LABEL(pvw_test_load_instruction)
    "  movl (%rdi), %eax\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_load, .-pvw_test_load\n"

    PVW_FUNCTION(pvw_test_illegal)
    ".cfi_startproc\n"
    PVW_LABEL(pvw_test_illegal_instruction)
    "  ud2\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_illegal, .-pvw_test_illegal\n"

    PVW_FUNCTION(pvw_test_store_without_unwind_info)
    "  movl $1, (%rdi)\n"
    "  ret\n"
    ".size pvw_test_store_without_unwind_info, .-pvw_test_store_without_unwind_info\n"

    PVW_FUNCTION(pvw_test_store_under_unreadable_return)
    ".cfi_startproc\n"
    "  pushq $24\n"
    // The pushed word is now where the frame information says the return address is.
    ".cfi_def_cfa %rsp, 8\n"
    PVW_LABEL(pvw_test_store_under_unreadable_return_instruction)
    "  movl $1, (%rdi)\n"
    "  addq $8, %rsp\n"
    ".cfi_def_cfa %rsp, 8\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_store_under_unreadable_return, .-pvw_test_store_under_unreadable_return\n"

    PVW_FUNCTION(pvw_test_jump_with_unreadable_stack)
    ".cfi_startproc\n"
    "  movq $16, %rsp\n"
    "  jmp *%rdi\n"
    ".cfi_endproc\n"
    ".size pvw_test_jump_with_unreadable_stack, .-pvw_test_jump_with_unreadable_stack\n"

    PVW_FUNCTION(pvw_test_idiv32_register)
    ".cfi_startproc\n"
    "  movl %edi, %eax\n"
    "  cltd\n"
    "  idivl %esi\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_idiv32_register, .-pvw_test_idiv32_register\n"

    PVW_FUNCTION(pvw_test_idiv64_memory)
    ".cfi_startproc\n"
    "  movq %rdi, %rax\n"
    "  cqto\n"
    "  idivq (%rsi)\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_idiv64_memory, .-pvw_test_idiv64_memory\n"

    PVW_FUNCTION(pvw_test_idiv64_indexed)
    ".cfi_startproc\n"
    "  movq %rdx, %rcx\n"
    "  movq %rdi, %rax\n"
    "  cqto\n"
    "  idivq 8(%rsi,%rcx,8)\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_idiv64_indexed, .-pvw_test_idiv64_indexed\n"

    PVW_FUNCTION(pvw_test_idiv32_rip_relative)
    ".cfi_startproc\n"
    "  movl %edi, %eax\n"
    "  cltd\n"
    "  idivl pvw_test_divisor(%rip)\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_idiv32_rip_relative, .-pvw_test_idiv32_rip_relative\n"

    PVW_FUNCTION(pvw_test_div8_high_register)
    ".cfi_startproc\n"
    "  movl %edi, %eax\n"
    "  movl %esi, %edx\n"
    "  shll $8, %edx\n"
    "  divb %dh\n"
    "  movzbl %al, %eax\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_div8_high_register, .-pvw_test_div8_high_register\n"

    PVW_FUNCTION(pvw_test_idiv16_register)
    ".cfi_startproc\n"
    "  movl %edi, %eax\n"
    "  cwtd\n"
    "  idivw %si\n"
    "  ret\n"
    ".cfi_endproc\n"
    ".size pvw_test_idiv16_register, .-pvw_test_idiv16_register\n"

    ".data\n"
    ".balign 4\n"
    ".globl pvw_test_divisor\n"
    "pvw_test_divisor:\n"
    "  .long 0\n"
    ".text\n");
