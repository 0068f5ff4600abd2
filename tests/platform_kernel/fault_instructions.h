// Faulting instructions at known addresses, written in assembly so that a test can compare the
// ExceptionAddress of a fault with the instruction that raised it. Each is a leaf function with
// frame information, so an exception can unwind out of it into its C++ caller.
#ifndef PVW_TESTS_PLATFORM_KERNEL_FAULT_INSTRUCTIONS_H
#define PVW_TESTS_PLATFORM_KERNEL_FAULT_INSTRUCTIONS_H

#include <cstdint>

extern "C" {
// movl $1, (address): the store is at pvw_test_store_instruction.
void pvw_test_store(void* address);
extern const char pvw_test_store_instruction[];
// movl (address), %eax: the load is at pvw_test_load_instruction.
int pvw_test_load(const void* address);
extern const char pvw_test_load_instruction[];
// ud2 at pvw_test_illegal_instruction.
void pvw_test_illegal(void);
extern const char pvw_test_illegal_instruction[];

// The same store in a function without any frame information.
void pvw_test_store_without_unwind_info(void* address);
// The same store in a function whose frame information puts its return address at 24, where
// nothing is mapped: the unwinder cannot go past it. The store is at
// pvw_test_store_under_unreadable_return_instruction.
void pvw_test_store_under_unreadable_return(void* address);
extern const char pvw_test_store_under_unreadable_return_instruction[];
// Points the stack pointer at 16, where nothing is mapped, and jumps to target: a host gone wild,
// whose fault only a handler on a signal stack of its own can see.
void pvw_test_jump_with_unreadable_stack(const void* target);

// Divisions in the operand forms the divide-error decoder must read.
int32_t pvw_test_idiv32_register(int32_t dividend, int32_t divisor);       // idivl %esi
int64_t pvw_test_idiv64_memory(int64_t dividend, const int64_t* divisor);  // idivq (%rsi)
int64_t pvw_test_idiv64_indexed(int64_t dividend, const int64_t* base, int64_t index);
// idivq 8(%rsi,%rcx,8)
int32_t pvw_test_idiv32_rip_relative(int32_t dividend);  // idivl pvw_test_divisor(%rip)
extern int32_t pvw_test_divisor;
uint32_t pvw_test_div8_high_register(uint32_t dividend, uint32_t divisor);  // divb %dh
int16_t pvw_test_idiv16_register(int16_t dividend, int16_t divisor);        // idivw %si
}

#endif  // PVW_TESTS_PLATFORM_KERNEL_FAULT_INSTRUCTIONS_H
