// The page's version text and the build identifier (12 hexadecimal characters fixed when the
// page is built; zeros when the modules run unbuilt, as in the unit tests).
/* global __VM_BUILD_ID__ */
export const pageVersion = '2.1.4';
export const buildId = typeof __VM_BUILD_ID__ === 'string' && /^[0-9a-f]{12}$/.test(__VM_BUILD_ID__) ? __VM_BUILD_ID__ : '000000000000';
