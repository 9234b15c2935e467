/*
 * Routes each access to the private peripheral bus to the block that serves it: SysTick, the NVIC
 * or, for whatever neither range claims, the SCB. The blocks answer with a bool rather than
 * throwing, and read and write here turn a false into an UnmodelledAccess that carries the
 * register's name. The name table serves that report alone and plays no part in routing, so a
 * register being listed does not mean it is served.
 */
#include "core/ppb.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace sim::core {

namespace {

// One entry of the name table. Entries must stay in ascending order of offset, because the lookup
// is a binary search; one put out of order could make itself or its neighbours impossible to find.
struct Name {
  std::uint32_t offset;
  const char *name;
};

// The registers of m33.h at their offsets, for the line an unmodelled access ends the run with.
constexpr Name kNames[] = {
    {0x00000, "ITM_STIM0"},     {0x00004, "ITM_STIM1"},     {0x00008, "ITM_STIM2"},
    {0x0000c, "ITM_STIM3"},     {0x00010, "ITM_STIM4"},     {0x00014, "ITM_STIM5"},
    {0x00018, "ITM_STIM6"},     {0x0001c, "ITM_STIM7"},     {0x00020, "ITM_STIM8"},
    {0x00024, "ITM_STIM9"},     {0x00028, "ITM_STIM10"},    {0x0002c, "ITM_STIM11"},
    {0x00030, "ITM_STIM12"},    {0x00034, "ITM_STIM13"},    {0x00038, "ITM_STIM14"},
    {0x0003c, "ITM_STIM15"},    {0x00040, "ITM_STIM16"},    {0x00044, "ITM_STIM17"},
    {0x00048, "ITM_STIM18"},    {0x0004c, "ITM_STIM19"},    {0x00050, "ITM_STIM20"},
    {0x00054, "ITM_STIM21"},    {0x00058, "ITM_STIM22"},    {0x0005c, "ITM_STIM23"},
    {0x00060, "ITM_STIM24"},    {0x00064, "ITM_STIM25"},    {0x00068, "ITM_STIM26"},
    {0x0006c, "ITM_STIM27"},    {0x00070, "ITM_STIM28"},    {0x00074, "ITM_STIM29"},
    {0x00078, "ITM_STIM30"},    {0x0007c, "ITM_STIM31"},    {0x00e00, "ITM_TER0"},
    {0x00e40, "ITM_TPR"},       {0x00e80, "ITM_TCR"},       {0x00ef0, "INT_ATREADY"},
    {0x00ef8, "INT_ATVALID"},   {0x00f00, "ITM_ITCTRL"},    {0x00fbc, "ITM_DEVARCH"},
    {0x00fcc, "ITM_DEVTYPE"},   {0x00fd0, "ITM_PIDR4"},     {0x00fd4, "ITM_PIDR5"},
    {0x00fd8, "ITM_PIDR6"},     {0x00fdc, "ITM_PIDR7"},     {0x00fe0, "ITM_PIDR0"},
    {0x00fe4, "ITM_PIDR1"},     {0x00fe8, "ITM_PIDR2"},     {0x00fec, "ITM_PIDR3"},
    {0x00ff0, "ITM_CIDR0"},     {0x00ff4, "ITM_CIDR1"},     {0x00ff8, "ITM_CIDR2"},
    {0x00ffc, "ITM_CIDR3"},     {0x01000, "DWT_CTRL"},      {0x01004, "DWT_CYCCNT"},
    {0x0100c, "DWT_EXCCNT"},    {0x01014, "DWT_LSUCNT"},    {0x01018, "DWT_FOLDCNT"},
    {0x01020, "DWT_COMP0"},     {0x01028, "DWT_FUNCTION0"}, {0x01030, "DWT_COMP1"},
    {0x01038, "DWT_FUNCTION1"}, {0x01040, "DWT_COMP2"},     {0x01048, "DWT_FUNCTION2"},
    {0x01050, "DWT_COMP3"},     {0x01058, "DWT_FUNCTION3"}, {0x01fbc, "DWT_DEVARCH"},
    {0x01fcc, "DWT_DEVTYPE"},   {0x01fd0, "DWT_PIDR4"},     {0x01fd4, "DWT_PIDR5"},
    {0x01fd8, "DWT_PIDR6"},     {0x01fdc, "DWT_PIDR7"},     {0x01fe0, "DWT_PIDR0"},
    {0x01fe4, "DWT_PIDR1"},     {0x01fe8, "DWT_PIDR2"},     {0x01fec, "DWT_PIDR3"},
    {0x01ff0, "DWT_CIDR0"},     {0x01ff4, "DWT_CIDR1"},     {0x01ff8, "DWT_CIDR2"},
    {0x01ffc, "DWT_CIDR3"},     {0x02000, "FP_CTRL"},       {0x02004, "FP_REMAP"},
    {0x02008, "FP_COMP0"},      {0x0200c, "FP_COMP1"},      {0x02010, "FP_COMP2"},
    {0x02014, "FP_COMP3"},      {0x02018, "FP_COMP4"},      {0x0201c, "FP_COMP5"},
    {0x02020, "FP_COMP6"},      {0x02024, "FP_COMP7"},      {0x02fbc, "FP_DEVARCH"},
    {0x02fcc, "FP_DEVTYPE"},    {0x02fd0, "FP_PIDR4"},      {0x02fd4, "FP_PIDR5"},
    {0x02fd8, "FP_PIDR6"},      {0x02fdc, "FP_PIDR7"},      {0x02fe0, "FP_PIDR0"},
    {0x02fe4, "FP_PIDR1"},      {0x02fe8, "FP_PIDR2"},      {0x02fec, "FP_PIDR3"},
    {0x02ff0, "FP_CIDR0"},      {0x02ff4, "FP_CIDR1"},      {0x02ff8, "FP_CIDR2"},
    {0x02ffc, "FP_CIDR3"},      {0x0e004, "ICTR"},          {0x0e008, "ACTLR"},
    {0x0e010, "SYST_CSR"},      {0x0e014, "SYST_RVR"},      {0x0e018, "SYST_CVR"},
    {0x0e01c, "SYST_CALIB"},    {0x0e100, "NVIC_ISER0"},    {0x0e104, "NVIC_ISER1"},
    {0x0e180, "NVIC_ICER0"},    {0x0e184, "NVIC_ICER1"},    {0x0e200, "NVIC_ISPR0"},
    {0x0e204, "NVIC_ISPR1"},    {0x0e280, "NVIC_ICPR0"},    {0x0e284, "NVIC_ICPR1"},
    {0x0e300, "NVIC_IABR0"},    {0x0e304, "NVIC_IABR1"},    {0x0e380, "NVIC_ITNS0"},
    {0x0e384, "NVIC_ITNS1"},    {0x0e400, "NVIC_IPR0"},     {0x0e404, "NVIC_IPR1"},
    {0x0e408, "NVIC_IPR2"},     {0x0e40c, "NVIC_IPR3"},     {0x0e410, "NVIC_IPR4"},
    {0x0e414, "NVIC_IPR5"},     {0x0e418, "NVIC_IPR6"},     {0x0e41c, "NVIC_IPR7"},
    {0x0e420, "NVIC_IPR8"},     {0x0e424, "NVIC_IPR9"},     {0x0e428, "NVIC_IPR10"},
    {0x0e42c, "NVIC_IPR11"},    {0x0e430, "NVIC_IPR12"},    {0x0e434, "NVIC_IPR13"},
    {0x0e438, "NVIC_IPR14"},    {0x0e43c, "NVIC_IPR15"},    {0x0ed00, "CPUID"},
    {0x0ed04, "ICSR"},          {0x0ed08, "VTOR"},          {0x0ed0c, "AIRCR"},
    {0x0ed10, "SCR"},           {0x0ed14, "CCR"},           {0x0ed18, "SHPR1"},
    {0x0ed1c, "SHPR2"},         {0x0ed20, "SHPR3"},         {0x0ed24, "SHCSR"},
    {0x0ed28, "CFSR"},          {0x0ed2c, "HFSR"},          {0x0ed30, "DFSR"},
    {0x0ed34, "MMFAR"},         {0x0ed38, "BFAR"},          {0x0ed40, "ID_PFR0"},
    {0x0ed44, "ID_PFR1"},       {0x0ed48, "ID_DFR0"},       {0x0ed4c, "ID_AFR0"},
    {0x0ed50, "ID_MMFR0"},      {0x0ed54, "ID_MMFR1"},      {0x0ed58, "ID_MMFR2"},
    {0x0ed5c, "ID_MMFR3"},      {0x0ed60, "ID_ISAR0"},      {0x0ed64, "ID_ISAR1"},
    {0x0ed68, "ID_ISAR2"},      {0x0ed6c, "ID_ISAR3"},      {0x0ed70, "ID_ISAR4"},
    {0x0ed74, "ID_ISAR5"},      {0x0ed7c, "CTR"},           {0x0ed88, "CPACR"},
    {0x0ed8c, "NSACR"},         {0x0ed90, "MPU_TYPE"},      {0x0ed94, "MPU_CTRL"},
    {0x0ed98, "MPU_RNR"},       {0x0ed9c, "MPU_RBAR"},      {0x0eda0, "MPU_RLAR"},
    {0x0eda4, "MPU_RBAR_A1"},   {0x0eda8, "MPU_RLAR_A1"},   {0x0edac, "MPU_RBAR_A2"},
    {0x0edb0, "MPU_RLAR_A2"},   {0x0edb4, "MPU_RBAR_A3"},   {0x0edb8, "MPU_RLAR_A3"},
    {0x0edc0, "MPU_MAIR0"},     {0x0edc4, "MPU_MAIR1"},     {0x0edd0, "SAU_CTRL"},
    {0x0edd4, "SAU_TYPE"},      {0x0edd8, "SAU_RNR"},       {0x0eddc, "SAU_RBAR"},
    {0x0ede0, "SAU_RLAR"},      {0x0ede4, "SFSR"},          {0x0ede8, "SFAR"},
    {0x0edf0, "DHCSR"},         {0x0edf4, "DCRSR"},         {0x0edf8, "DCRDR"},
    {0x0edfc, "DEMCR"},         {0x0ee08, "DSCSR"},         {0x0ef00, "STIR"},
    {0x0ef34, "FPCCR"},         {0x0ef38, "FPCAR"},         {0x0ef3c, "FPDSCR"},
    {0x0ef40, "MVFR0"},         {0x0ef44, "MVFR1"},         {0x0ef48, "MVFR2"},
    {0x0efbc, "DDEVARCH"},      {0x0efcc, "DDEVTYPE"},      {0x0efd0, "DPIDR4"},
    {0x0efd4, "DPIDR5"},        {0x0efd8, "DPIDR6"},        {0x0efdc, "DPIDR7"},
    {0x0efe0, "DPIDR0"},        {0x0efe4, "DPIDR1"},        {0x0efe8, "DPIDR2"},
    {0x0efec, "DPIDR3"},        {0x0eff0, "DCIDR0"},        {0x0eff4, "DCIDR1"},
    {0x0eff8, "DCIDR2"},        {0x0effc, "DCIDR3"},
};

}  // namespace

// Returns null for an offset that has no entry, which includes an address inside a register, such
// as 0x0e102.
const char *Ppb::reg_name(std::uint32_t offset) {
  // Finds the first entry at or above the offset, which need not be a match: 0x0e00c lands on
  // SYST_CSR at 0x0e010.
  const Name *n = std::lower_bound(std::begin(kNames), std::end(kNames), offset,
                                   [](const Name &a, std::uint32_t o) { return a.offset < o; });
  // The end test has to come first, since an offset past the last entry leaves n pointing beyond
  // the table.
  return n != std::end(kNames) && n->offset == offset ? n->name : nullptr;
}

// Builds the exception and returns it; the caller does the throwing. An offset without a name is
// reported as its hex digits, so the message still tells where the access went.
UnmodelledAccess Ppb::unmodelled(std::uint32_t offset, bool write, std::uint32_t value) const {
  const char *n = reg_name(offset);
  std::string reg;
  if (n != nullptr) {
    reg = n;
  } else {
    // Room for the longest case: 0x, eight digits and the terminator take 11 bytes.
    char buf[16];
    // Five digits is a minimum width that pads as the table does, so 0xe440 prints as 0x0e440.
    std::snprintf(buf, sizeof buf, "0x%05x", static_cast<unsigned>(offset));
    reg = buf;
  }
  // A read has no value to report, so the field is zero whatever the caller passed.
  return UnmodelledAccess{"M33", reg, offset, write, write ? value : 0};
}

std::uint32_t Ppb::read(std::uint32_t offset) {
  std::uint32_t v = 0;
  bool served = false;
  // A misaligned offset reaches no block, which lets the blocks rely on word alignment; served
  // stays false and the access throws below.
  if ((offset & 3u) == 0) {
    if (offset >= SysTick::kFirst && offset <= SysTick::kLast) {
      served = systick_.read(offset, v);
    } else if (offset >= Nvic::kFirst && offset <= Nvic::kLast) {
      // Being in the NVIC's range is not enough: 0xe440 lies within it, but Nvic::read returns
      // false for it and the read throws.
      served = nvic_.read(offset, v);
    } else {
      // Reads of STIR come here too, because its offset, 0xef00, is outside the NVIC's range and
      // only write makes an exception for it.
      served = scb_.read(offset, v);
    }
  }
  // Thrown before v is returned, so a caller never takes the initial zero for a register's
  // contents.
  if (!served) throw unmodelled(offset, false, 0);
  return v;
}

// Follows the same routing as read, apart from STIR, which goes to the NVIC here. A range changed
// in one of the two must be changed in the other, or a register's reads and writes would reach
// different blocks.
void Ppb::write(std::uint32_t offset, std::uint32_t value) {
  bool served = false;
  if ((offset & 3u) == 0) {
    if (offset >= SysTick::kFirst && offset <= SysTick::kLast) {
      served = systick_.write(offset, value);
    } else if ((offset >= Nvic::kFirst && offset <= Nvic::kLast) || offset == Nvic::kStir) {
      served = nvic_.write(offset, value);
    } else {
      served = scb_.write(offset, value);
    }
  }
  // A block can also refuse a register it knows because of the value: writing 1 to 0xe380 makes
  // Nvic::write return false, and the exception then names NVIC_ITNS0 and carries the 1.
  if (!served) throw unmodelled(offset, true, value);
}

}  // namespace sim::core
