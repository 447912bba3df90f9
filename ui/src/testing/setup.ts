// Shared by every page test file.
import { configure } from '@testing-library/preact';

// A waited-for state may take longer than the default second on a busy
// two-core machine; a wrong state still fails, only later.
configure({ asyncUtilTimeout: 4000 });
