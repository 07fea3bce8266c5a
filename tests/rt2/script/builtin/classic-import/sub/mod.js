export var value = 42;
export var where = import.meta.url.replace(/^.*\/(sub\/)/, '$1');
