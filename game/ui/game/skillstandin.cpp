// Stand-ins of the skill windows' calls until their modules come (logged
// "Stand-in: ...").
